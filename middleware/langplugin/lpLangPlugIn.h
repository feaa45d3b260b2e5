// The component "langplugin": the charset plug-ins that the charset
// converter creates by the registry names "OMC:Lang:" + charset name.
// Code page 949 (the Unified Hangul Code, a superset of EUC-KR), ARMSCII-8
// and ISO 8859-2.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"
#include "middleware/services/mwCharset.h"


class lpLangPlugIn : public fwComponent {
 public:
  lpLangPlugIn() : fwComponent("langplugin") {}

  fwResult CreateInstance(fwClassId localId, IBase** out) override;
  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override;
  fwResult UnregisterClasses(fwRef* registry) override;
};

// The plug-in converters. None keeps state besides its reference count.
class lpCharsetPlugin : public ICharsetPlugin {
 public:
  // No text is claimed by these converters.
  fwResult Detect(const char* bytes, int32_t length, mwCharsetVerdict* verdict) override;
  fwResult IsCharsetText(const char* bytes, int32_t length, uint8_t* flag) override;
};

class lpKoreanConverter : public lpCharsetPlugin {
 public:
  // Claims a text whose bytes of 0x80 and above (the converter hands over
  // only those) pair up into KS X 1001 characters, lead and trail both
  // 0xA1-0xFE, at least two of them and most of them Hangul syllables
  // (leads 0xB0-0xC8): text in EUC-KR. A Latin text of single accented
  // letters pairs up rarely, and then not into syllables.
  fwResult Detect(const char* bytes, int32_t length, mwCharsetVerdict* verdict) override;
  fwResult IsCharsetText(const char* bytes, int32_t length, uint8_t* flag) override;
  fwResult GetDecodedLength(const char* text, int32_t* units) override;
  fwResult Decode(const char* text, char16_t* buffer, int32_t capacity) override;
  fwResult GetEncodedLength(const char16_t* text, int32_t* bytes) override;
  fwResult Encode(const char16_t* text, char* buffer, int32_t capacity) override;

  // The character of the two bytes at p (p[1] may be the terminator) and
  // the bytes it takes (1 or 2).
  static int DecodeOne(const uint8_t* p, char16_t* unit);
  // The bytes of one character (1 or 2) written to out.
  static int EncodeOne(char16_t u, uint8_t out[2]);
  // The bytes written for a character outside the code page.
  static int MapFallback(char16_t u, uint8_t out[2]);
};

// A converter of an 8-bit set: one unit per byte and one byte per unit, so
// the lengths are the counts. Set gives the two mappings, DecodeByte and
// EncodeUnit. Decoding stops at the zero byte or after `capacity` units,
// encoding at the zero unit or after `capacity` bytes; no terminator is
// written.
template <class Set>
class lpByteConverter : public lpCharsetPlugin {
 public:
  fwResult GetDecodedLength(const char* text, int32_t* units) override {
    if (!text || !units) return MW_FAIL;
    *units = Length(text);
    return LP_OK;
  }
  fwResult Decode(const char* text, char16_t* buffer, int32_t capacity) override {
    if (!text || !buffer) return MW_FAIL;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    for (int32_t n = 0; p[n] && n < capacity; ++n) buffer[n] = Set::DecodeByte(p[n]);
    return LP_OK;
  }
  fwResult GetEncodedLength(const char16_t* text, int32_t* bytes) override {
    if (!text || !bytes) return MW_FAIL;
    *bytes = Length(text);
    return LP_OK;
  }
  fwResult Encode(const char16_t* text, char* buffer, int32_t capacity) override {
    if (!text || !buffer) return MW_FAIL;
    for (int32_t n = 0; text[n] && n < capacity; ++n) buffer[n] = char(Set::EncodeUnit(text[n]));
    return LP_OK;
  }

 private:
  template <class Unit>
  static int32_t Length(const Unit* text) {
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
  }
};

class lpArmscii8Converter : public lpByteConverter<lpArmscii8Converter> {
 public:
  static char16_t DecodeByte(uint8_t b);
  static uint8_t EncodeUnit(char16_t u);
};

class lpLatin2Converter : public lpByteConverter<lpLatin2Converter> {
 public:
  static char16_t DecodeByte(uint8_t b);
  static uint8_t EncodeUnit(char16_t u);
};

// Creatable, but registered under no name; it converts nothing.
class lpPlaceholder : public fwRefObject {
 public:
  virtual fwResult Reserved6() { return LP_E_PLACEHOLDER; }  // 6
};

// What a converter writes for a character it has no byte for, and the
// character it gives a byte it has no character for.
constexpr uint8_t LP_REPLACEMENT_BYTE = 0x3F;
constexpr char16_t LP_REPLACEMENT_CHAR = 0xFFFD;

// The language plug-in component's entry function.
int lp_ComponentEntry(fwInitBlock* init);
