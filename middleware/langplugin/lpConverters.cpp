/*
 * Converts zero-terminated text between bytes and UTF-16 for Korean code page 949, ARMSCII-8 and
 * Latin 2, and judges whether bytes look Korean. The Korean converter rests on DecodeOne and
 * EncodeOne, which handle one character each; the length and conversion methods loop over the same
 * two, so their counts agree. Decoding computes a table index from row and column, while encoding
 * finds it through bit masks of mapped characters. What has no code becomes a look-alike or a
 * replacement.
 */
#include <bit>

#include "middleware/langplugin/lpLangPlugIn.h"
#include "middleware/langplugin/lpTables.h"

namespace {

inline bool IsLetter(uint8_t t) { return (t >= 0x41 && t <= 0x5A) || (t >= 0x61 && t <= 0x7A); }

// Column of a trail byte in the extension areas: 0x41-0x5A, 0x61-0x7A and
// 0x81-0xFE follow each other without gaps.
inline uint32_t Column(uint8_t t) {
  // 0x5A gives 25, 0x61 gives 26, 0x81 gives 52 and 0xFE gives 177, so a full row has 178 columns.
  // Other bytes must be filtered out first.
  if (t <= 0x5A) return t - 0x41u;
  if (t <= 0x7A) return t - 0x47u;
  return t - 0x4Du;
}

// Index of a character in a summary table: the entry's base plus the mapped
// characters of its block below this one; -1 when it is not mapped.
inline int32_t SummaryIndex(const lpSummaryEntry* table, uint32_t entry, uint32_t bit) {
  const lpSummaryEntry& e = table[entry];
  if (!(e.mask & (1u << bit))) return -1;
  // With mask 0x16 and base 40, bit 4 has two mapped characters below it and gives 42; bit 0 is
  // not set and gives -1.
  return int32_t(e.indexBase) + std::popcount(uint32_t(e.mask & ((1u << bit) - 1)));
}

struct EncodeRange {
  uint32_t first;
  uint32_t last;
  const lpSummaryEntry* table;
};

// Each range starts at a multiple of 16 and ends on ...F, so one table entry covers one block of
// 16. The ranges do not overlap.
constexpr EncodeRange kStandardRanges[] = {
    {0x0000, 0x045F, kLpEnc0000}, {0x2000, 0x266F, kLpEnc2000}, {0x3000, 0x33DF, kLpEnc3000},
    {0x4E00, 0x9F9F, kLpEnc4E00}, {0xAC00, 0xD79F, kLpEncAC00}, {0xF900, 0xFA0F, kLpEncF900},
    {0xFF00, 0xFFEF, kLpEncFF00},
};

struct Fallback {
  char16_t character;
  uint8_t count;
  uint8_t bytes[2];
};

// Characters outside the code page that still get a look-alike. Everything
// else without a code becomes '?'.
constexpr Fallback kFallbacks[] = {
    {0x00A0, 1, {0x20, 0}},    {0x00A2, 2, {0xA1, 0xCB}}, {0x00A3, 2, {0xA1, 0xCC}}, {0x00A5, 2, {0xA1, 0xCD}},
    {0x00A6, 2, {0xA2, 0xB0}}, {0x00A9, 2, {0xA8, 0xCF}}, {0x00AB, 2, {0xA1, 0xEC}}, {0x00AC, 2, {0xA6, 0xA4}},
    {0x00B5, 2, {0xA5, 0xEC}}, {0x00BB, 2, {0xA1, 0xB7}}, {0x02DC, 2, {0xA2, 0xA6}}, {0x2002, 2, {0xA1, 0xA1}},
    {0x2003, 2, {0xA1, 0xA1}}, {0x2009, 2, {0x3F, 0x20}}, {0x200C, 2, {0x3F, 0x20}}, {0x200D, 2, {0x3F, 0x20}},
    {0x200E, 2, {0x3F, 0x20}}, {0x200F, 2, {0x3F, 0x20}}, {0x2013, 2, {0xA1, 0xAA}}, {0x201A, 2, {0x3F, 0x20}},
    {0x203E, 2, {0xA3, 0xFE}}, {0x2044, 2, {0xA3, 0xAF}}, {0x2205, 2, {0xA8, 0xAA}}, {0x2212, 2, {0xA3, 0xAD}},
    {0x2217, 2, {0xA3, 0xAA}}, {0x2245, 2, {0xA1, 0xD6}}, {0x230B, 2, {0xA1, 0xB9}}, {0x2329, 2, {0xA3, 0xA9}},
    {0x232A, 2, {0xA1, 0xB5}}, {0x25CA, 2, {0xA1, 0xDE}}, {0x2666, 2, {0xA1, 0xDF}},
};

// The step returns how many bytes it used, which must be at least 1 for the loop to end.
template <class Step>
int32_t CountUnits(const char* text, Step step) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  int32_t n = 0;
  while (*p) {
    char16_t u;
    p += step(p, &u);
    ++n;
  }
  return n;
}

}  // namespace

// ------------------------------------------------------------ detection

fwResult lpCharsetPlugin::Detect(const char*, int32_t, mwCharsetVerdict* verdict) {
  if (verdict) verdict->found = 0;
  return LP_OK;
}

fwResult lpCharsetPlugin::IsCharsetText(const char*, int32_t, uint8_t* flag) {
  if (flag) *flag = 0;
  return LP_OK;
}

// --------------------------------------------------------- code page 949

namespace {

// Accepts only whole pairs of bytes 0xA1-0xFE, so a single space or ASCII letter rules the text
// out.
bool KsPairs(const char* bytes, int32_t length) {
  if (!bytes || length < 4 || length % 2 != 0) return false;
  int32_t syllables = 0;
  for (int32_t i = 0; i < length; i += 2) {
    const auto lead = uint8_t(bytes[i]), trail = uint8_t(bytes[i + 1]);
    if (lead < 0xA1 || lead > 0xFE || trail < 0xA1 || trail > 0xFE) return false;
    if (lead >= 0xB0 && lead <= 0xC8) ++syllables;
  }
  // More than half of the pairs must be syllables: of three pairs, two pass (4 > 3) and one fails
  // (2 > 3).
  return syllables * 2 > length / 2;
}

}  // namespace

fwResult lpKoreanConverter::Detect(const char* bytes, int32_t length, mwCharsetVerdict* verdict) {
  if (verdict) verdict->found = KsPairs(bytes, length) ? 1 : 0;
  return LP_OK;
}

fwResult lpKoreanConverter::IsCharsetText(const char* bytes, int32_t length, uint8_t* flag) {
  if (flag) *flag = KsPairs(bytes, length) ? 1 : 0;
  return LP_OK;
}

// Returns the bytes used, 1 or 2; a lead without a valid trail stands for itself. Reading p[1]
// needs p[0] to be non-zero. A terminator there fails every trail test and is left for the
// caller's loop.
int lpKoreanConverter::DecodeOne(const uint8_t* p, char16_t* unit) {
  uint8_t b = p[0];
  uint8_t t = p[1];
  *unit = b;
  if (b <= 0x80) return 1;
  bool trailOk = IsLetter(t) || t >= 0x81;
  if (b <= 0xA0) {
    if (!trailOk || t == 0xFF) return 1;
    uint32_t col = Column(t);
    // Each row has two bases, one per 89 columns. 0x82 0x41 is column 0 of the second row: index
    // 178, base 2.
    uint32_t index = (b - 0x81u) * 178 + col;
    *unit = char16_t(kLpExt1Base[(b - 0x81u) * 2 + (col >= 89 ? 1 : 0)] + kLpExt1Offset[index]);
    return 2;
  }
  if (b == 0xFF) return 1;
  if (t < 0xA1) {
    if (b > 0xC6 || !trailOk) return 1;
    uint32_t col = Column(t);
    // Trails stop at 0xA0 here, so a row has 84 columns. The last cell is 0xC6 0x52, 37 * 84 + 17
    // = 3125.
    uint32_t index = (b - 0xA1u) * 84 + col;
    if (index >= 3126) return 1;
    *unit = char16_t(kLpExt2Base[(b - 0xA1u) * 2 + (col >= 42 ? 1 : 0)] + kLpExt2Offset[index]);
    return 2;
  }
  if (t == 0xFF) return 1;
  // Rows 0xC9 and 0xFE map to 94 private characters each, U+E000-U+E05D and U+E05E-U+E0BB;
  // EncodeOne reverses this.
  if (b == 0xC9) {
    *unit = char16_t(0xE000 + (t - 0xA1));
    return 2;
  }
  if (b == 0xFE) {
    *unit = char16_t(0xE05E + (t - 0xA1));
    return 2;
  }
  if (b >= 0xAD && b <= 0xAF) return 1;
  // Cell number in a grid of 94 by 94. 0xB0 0xA1 gives 15 * 94 = 1410, the first entry of
  // kLpHangul.
  uint32_t k = (b - 0xA1u) * 94 + (t - 0xA1u);
  char16_t c = 0;
  if (k < 1115) c = kLpSymbols[k];
  else if (k >= 1410 && k < 3760) c = kLpHangul[k - 1410];
  else if (k >= 3854 && k < 8742) c = kLpHanja[k - 3854];
  // A cell of the set that holds no character is read byte by byte.
  if (!c) return 1;
  *unit = c;
  return 2;
}

int lpKoreanConverter::MapFallback(char16_t u, uint8_t out[2]) {
  for (const Fallback& f : kFallbacks) {
    if (f.character == u) {
      out[0] = f.bytes[0];
      out[1] = f.bytes[1];
      return f.count;
    }
  }
  out[0] = LP_REPLACEMENT_BYTE;
  return 1;
}

// Tries the standard set, then the extension syllables, the private rows and the look-alikes.
// Returns the number of bytes set in out.
int lpKoreanConverter::EncodeOne(char16_t u, uint8_t out[2]) {
  if (u <= 0x80) {
    out[0] = uint8_t(u);
    return 1;
  }
  for (const EncodeRange& r : kStandardRanges) {
    if (u < r.first || u > r.last) continue;
    int32_t index = SummaryIndex(r.table, (u >> 4) - (r.first >> 4), u & 15);
    if (index >= 0) {
      uint16_t code = kLpEncCodes[index];
      // Table codes lack the high bits: 0x3021 becomes 0xB0 0xA1.
      out[0] = uint8_t((code >> 8) + 0x80);
      out[1] = uint8_t((code & 0xFF) + 0x80);
      return 2;
    }
    // No other range can match, but a syllable missing from the standard set still has its
    // extension code below.
    break;
  }
  if (u >= 0xAC00 && u <= 0xD7A3) {
    int32_t index;
    uint32_t code = 0;
    // The syllables are split over two tables, with one base per 128 codes in the first and per 64
    // in the second: index 130 takes base 1 or base 2.
    if (u < 0xC8A5) {
      index = SummaryIndex(kLpExtHangul1, (u >> 4) - 0xAC0u, u & 15);
      if (index >= 0) code = kLpExtHangul1Base[index >> 7] + kLpExtHangul1Offset[index];
    } else {
      index = SummaryIndex(kLpExtHangul2, (u >> 4) - 0xC80u, u & 15);
      if (index >= 0) code = kLpExtHangul2Base[index >> 6] + kLpExtHangul2Offset[index];
    }
    if (index >= 0) {
      out[0] = uint8_t(code >> 8);
      out[1] = uint8_t(code);
      return 2;
    }
  }
  if (u >= 0xE000 && u <= 0xE0BB) {
    if (u >= 0xE05E) {
      out[0] = 0xFE;
      out[1] = uint8_t(u - 0xE05E + 0xA1);
    } else {
      out[0] = 0xC9;
      out[1] = uint8_t(u - 0xE000 + 0xA1);
    }
    return 2;
  }
  return MapFallback(u, out);
}

fwResult lpKoreanConverter::GetDecodedLength(const char* text, int32_t* units) {
  if (!text || !units) return MW_FAIL;
  *units = CountUnits(text, DecodeOne);
  return LP_OK;
}

// Capacity counts UTF-16 units. A full buffer ends the loop and still returns LP_OK, and no
// terminator is written.
fwResult lpKoreanConverter::Decode(const char* text, char16_t* buffer, int32_t capacity) {
  if (!text || !buffer) return MW_FAIL;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  for (int32_t n = 0; *p && n < capacity; ++n) p += DecodeOne(p, &buffer[n]);
  return LP_OK;
}

fwResult lpKoreanConverter::GetEncodedLength(const char16_t* text, int32_t* bytes) {
  if (!text || !bytes) return MW_FAIL;
  int32_t n = 0;
  uint8_t tmp[2];
  for (; *text; ++text) n += EncodeOne(*text, tmp);
  *bytes = n;
  return LP_OK;
}

fwResult lpKoreanConverter::Encode(const char16_t* text, char* buffer, int32_t capacity) {
  if (!text || !buffer) return MW_FAIL;
  int32_t n = 0;
  for (; *text; ++text) {
    uint8_t tmp[2];
    int size = EncodeOne(*text, tmp);
    // A two-byte character is never split: with one byte left, the loop ends before it.
    if (size > capacity - n) break;
    for (int i = 0; i < size; ++i) buffer[n++] = char(tmp[i]);
  }
  return LP_OK;
}

// ------------------------------------------------------------- 8-bit sets

namespace {

// hit means that the range matched, even if the entry is 0. Callers then skip their other tables
// and turn the 0 into the replacement byte.
inline uint8_t Lookup(const uint8_t* table, uint32_t first, uint32_t last, char16_t u, bool* hit) {
  if (u < first || u > last) return 0;
  *hit = true;
  return table[u - first];
}

}  // namespace

char16_t lpArmscii8Converter::DecodeByte(uint8_t b) {
  if (b < 0xA0) return b;
  char16_t c = kLpArmsciiDecode[b - 0xA0];
  return c ? c : LP_REPLACEMENT_CHAR;
}

uint8_t lpArmscii8Converter::EncodeUnit(char16_t u) {
  // The ASCII punctuation that ARMSCII-8 also carries in its own row.
  static constexpr uint8_t kPunctuation[8] = {0xA5, 0xA4, 0x2A, 0x2B, 0xAB, 0xAC, 0xA9, 0x2F};
  if (u < 0x28 || (u >= 0x30 && u <= 0x9F)) return uint8_t(u);
  // Indexed from 0x28: '(' becomes 0xA5, while '*', '+' and '/' keep their ASCII codes.
  if (u <= 0x2F) return kPunctuation[u - 0x28];
  bool hit = false;
  uint8_t b = Lookup(kLpArmsciiEncodeA0, 0xA0, 0xBF, u, &hit);
  if (!hit) b = Lookup(kLpArmsciiEncode0530, 0x0530, 0x058F, u, &hit);
  if (!hit) b = Lookup(kLpArmsciiEncode2010, 0x2010, 0x2027, u, &hit);
  return b ? b : LP_REPLACEMENT_BYTE;
}

char16_t lpLatin2Converter::DecodeByte(uint8_t b) { return b < 0xA0 ? b : kLpLatin2Decode[b - 0xA0]; }

uint8_t lpLatin2Converter::EncodeUnit(char16_t u) {
  if (u < 0xA0) return uint8_t(u);
  bool hit = false;
  uint8_t b = Lookup(kLpLatin2EncodeA0, 0xA0, 0x17F, u, &hit);
  if (!hit) b = Lookup(kLpLatin2Encode2C0, 0x2C0, 0x2DF, u, &hit);
  return b ? b : LP_REPLACEMENT_BYTE;
}

