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

class lpArmscii8Converter : public lpCharsetPlugin {
 public:
  fwResult GetDecodedLength(const char* text, int32_t* units) override;
  fwResult Decode(const char* text, char16_t* buffer, int32_t capacity) override;
  fwResult GetEncodedLength(const char16_t* text, int32_t* bytes) override;
  fwResult Encode(const char16_t* text, char* buffer, int32_t capacity) override;

  static char16_t DecodeByte(uint8_t b);
  static uint8_t EncodeUnit(char16_t u);
};

class lpLatin2Converter : public lpCharsetPlugin {
 public:
  fwResult GetDecodedLength(const char* text, int32_t* units) override;
  fwResult Decode(const char* text, char16_t* buffer, int32_t capacity) override;
  fwResult GetEncodedLength(const char16_t* text, int32_t* bytes) override;
  fwResult Encode(const char16_t* text, char* buffer, int32_t capacity) override;

  static char16_t DecodeByte(uint8_t b);
  static uint8_t EncodeUnit(char16_t u);
};

// Creatable, but registered under no name; it converts nothing.
class lpPlaceholder : public fwRefObject {
 public:
  virtual fwResult Reserved6() { return LP_E_PLACEHOLDER; }

 private:
  uintptr_t m_word = 0;
};

// What a converter writes for a character it has no byte for, and the
// character it gives a byte it has no character for.
constexpr uint8_t LP_REPLACEMENT_BYTE = 0x3F;
constexpr char16_t LP_REPLACEMENT_CHAR = 0xFFFD;

// The language plug-in component's entry function.
int lp_ComponentEntry(fwInitBlock* init);
