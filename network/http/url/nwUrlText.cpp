// URL text helpers: clean-up before reading, percent decoding and the
// charset name table. Runs on the UI thread.
#include "network/http/url/nwUrlText.h"

#include <cstring>

#include "framework/ids/fwResultCodes.h"

namespace {

// The loop stops at the first byte that differs, the terminating zero included, so a text shorter
// than five characters is never read past its end. Nothing is skipped first: a leading blank hides
// the scheme.
bool StartsWithFileScheme(const char* s) {
  static const char kFile[] = "file:";
  for (int i = 0; i < 5; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kFile[i]) return false;
  }
  return true;
}

// "%" is not in the list, so escapes already in the text pass unchanged and are not escaped a
// second time.
constexpr bool NeedsEscape(unsigned char c) {
  if (c < 0x20 || c >= 0x7F) return true;
  switch (c) {
    case ' ':
    case '"':
    case '<':
    case '>':
    case '^':
    case '`':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

// The -1 also covers the terminating zero, which lets nw_UnescapeUrlLength stop looking at an
// escape cut short by the end of the text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The bytes the URL cleaning copies as they are and that end no trailing
// blank run: no TAB, LF or CR (dropped), no backslash (turned), no "&" (the
// start of "&amp;"), nothing that is escaped and no blank.
struct nwPlainUrlBytes {
  // Indexed by the byte as unsigned char; a negative char would index before the array.
  bool plain[256];
  constexpr nwPlainUrlBytes() : plain() {
    for (int c = 0; c < 256; ++c) {
      const auto b = static_cast<unsigned char>(c);
      plain[c] = b != '\\' && b != '&' && !NeedsEscape(b) && !IsTrailingBlank(static_cast<char>(b));
    }
  }
};
constexpr nwPlainUrlBytes kPlainUrlBytes;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  // At least one text has ended here, so they are equal only when both have.
  return *a == *b;
}

bool PrefixNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (!*text || LowerAscii(*text) != LowerAscii(*prefix)) return false;
  return true;
}

struct CharsetName {
  const char* name;
  uint32_t code;
};

// Searched without regard to case and from the top, so the mixed-case entries match any spelling.
// Several names may share a code, as "euc-jp" and "iso-2022-jp" do.
const CharsetName kCharsets[] = {
    {"asmo-708", 3},
    {"big5", 4},
    {"cp866", 5},
    {"csEUCPkdFmtJapanese", 6},
    {"csISO2022JP", 7},
    {"csShiftJIS", 8},
    {"csWindows31J", 9},
    {"dos-720", 10},
    {"dos-862", 11},
    {"euc-jp", 12},
    {"iso-2022-jp", 12},
    {"euc-kr", 13},
    {"iso-2022-kr", 13},
    {"euc-cn", 14},
    {"gb2312", 15},
    {"gbk", 16},
    {"hz-gb-2312", 17},
    {"ibm852", 18},
    {"koi8-r", 38},
    {"koi8-u", 39},
    {"ks_c_5601", 40},
    {"ks_c_5601-1987", 41},
    {"ms_Kanji", 42},
    {"shift_jis", 43},
    {"shift-jis932", 44},
    {"unicode", 45},
    {"unicodeFFFE", 46},
    {"us-ascii", 47},
    {"utf-16", 48},
    {"utf-7", 50},
    {"utf-8", 51},
    {"windows-874", 61},
    {"code-entity-str", 62},
    {"code-entity-code", 63},
    {"extended_unix_code_", 64},
    {"gb13000", 65},
    {"x-euc", 66},
    {"x-euc-jp", 67},
    {"x-ms-cp932", 68},
    {"x-sjis", 69},
};

}  // namespace

int32_t nw_NormalizeUrl(const char* source, char* target) {
  if (!source) return 0;
  // The target holds the cleaned text only: trailing blanks that the cut
  // drops are never written, so first find how long the text will be.
  int32_t limit = 0;
  if (target) {
    limit = nw_NormalizeUrl(source, nullptr);
    // The count is 0 for a text that needs no change, which is still copied whole, so its own
    // length is the limit.
    if (limit == 0) limit = static_cast<int32_t>(std::strlen(source));
  }
  // Drops writes at or past the limit: length can run ahead of the final cut, while the target
  // need only hold the count and a zero.
  auto put = [&](int32_t at, char c) {
    if (target && at < limit) target[at] = c;
  };
  const bool keepBytes = StartsWithFileScheme(source);
  bool changed = false;
  int32_t length = 0;     // bytes of the cleaned text
  int32_t kept = 0;       // length without trailing white space
  static const char kHex[] = "0123456789ABCDEF";
  for (const char* p = source; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (kPlainUrlBytes.plain[c]) {
      put(length, static_cast<char>(c));
      kept = ++length;
      continue;
    }
    if (c == '\t' || c == '\n' || c == '\r') {
      changed = true;
      continue;
    }
    if (c == '\\') {
      changed = true;
      put(length, '/');
      ++length;
      kept = length;
      continue;
    }
    // The match is case-sensitive and the result is not scanned again: "&amp;amp;" becomes
    // "&amp;".
    if (c == '&' && std::strncmp(p, "&amp;", 5) == 0) {
      changed = true;
      put(length, '&');
      ++length;
      kept = length;
      // Four here and one from the loop step over the five characters.
      p += 4;
      continue;
    }
    if (!keepBytes && NeedsEscape(c)) {
      changed = true;
      put(length, '%');
      // High half first: byte 0xE9 gives "%E9".
      put(length + 1, kHex[c >> 4]);
      put(length + 2, kHex[c & 15]);
      length += 3;
      kept = length;
      continue;
    }
    // Reached by an "&" that starts no "&amp;" and, in "file:" URLs, by bytes that would otherwise
    // be escaped. A space moves length but not kept, so it stays only if something follows:
    // "file:/a b" with two more spaces ends with length 11 and kept 9.
    put(length, static_cast<char>(c));
    ++length;
    if (!IsTrailingBlank(static_cast<char>(c))) kept = length;
  }
  if (kept != length) changed = true;
  if (target) target[kept] = 0;
  return changed ? kept : 0;
}

int32_t nw_UnescapeUrlLength(const char* source, char* target) {
  if (!target) return 0;
  int32_t n = 0;
  if (source) {
    for (const char* p = source; *p;) {
      int hi, lo;
      // The tests run left to right, so p[2] is read only after p[1] proved to be a digit. A "%"
      // without two digits is copied as it is: "%41%zz" gives "A%zz", length 4.
      if (*p == '%' && (hi = HexValue(p[1])) >= 0 && (lo = HexValue(p[2])) >= 0) {
        target[n++] = static_cast<char>(hi * 16 + lo);
        p += 3;
      } else {
        target[n++] = *p++;
      }
    }
  }
  target[n] = 0;
  return n;
}

int32_t nw_UnescapeUrl(const char* source, char* target) {
  nw_UnescapeUrlLength(source, target);
  return 1;
}

uint32_t nw_CharsetCode(const char* name) {
  if (!name || !*name) return 0;
  if (PrefixNoCase(name, "iso-8859-")) {
    const char* n = name + 9;
    // Tested before the digits are read, which would otherwise take this name for plain
    // "iso-8859-8" and answer 29.
    if (n[0] == '8' && n[1] == '_' && (n[2] == 'i' || n[2] == 'I')) return 37;
    uint32_t value = 0;
    for (int i = 0; i < 3 && n[i] >= '0' && n[i] <= '9'; ++i) value = value * 10 + uint32_t(n[i] - '0');
    // The part number is added to 21, so "iso-8859-1" gives 22 and "iso-8859-15" gives 36.
    return 21 + value;
  }
  if (PrefixNoCase(name, "windows-")) {
    const char* n = name + 8;
    // "windows-1250" to "windows-1258" give 52 to 60; other "windows-" names, such as
    // "windows-874", go on to the table.
    if (n[0] == '1' && n[1] == '2' && n[2] == '5' && n[3] >= '0' && n[3] <= '8') return 52 + uint32_t(n[3] - '0');
  }
  for (const CharsetName& entry : kCharsets)
    if (EqualNoCase(name, entry.name)) return entry.code;
  return 0;
}
