// The charset converter's interface (class id 4123, a singleton that counts
// no references) and the charset ids it takes. The middleware implements it;
// wide strings convert through it, and the outside core engine's library
// decodes and encodes pages through it. Header-only: the table crosses into
// the core's library.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"

// Charset ids 0-71 (mwCharsetId); the converter keeps one plug-in slot each.
typedef uint32_t mwCharsetId;
constexpr mwCharsetId CHARSET_COUNT = 72;
constexpr mwCharsetId CHARSET_HZ_GB_2312 = 17;
constexpr mwCharsetId CHARSET_ISO_2022_JP = 19;
constexpr mwCharsetId CHARSET_ISO_2022_KR = 21;
constexpr mwCharsetId CHARSET_EUC_KR = 13;
constexpr mwCharsetId CHARSET_ISO_8859_1 = 22;
constexpr mwCharsetId CHARSET_ISO_8859_2 = 23;
constexpr mwCharsetId CHARSET_KS_C_5601 = 40;
constexpr mwCharsetId CHARSET_KS_C_5601_1987 = 41;
constexpr mwCharsetId CHARSET_US_ASCII = 47;
constexpr mwCharsetId CHARSET_UCS2 = 48;
constexpr mwCharsetId CHARSET_UCS2_SWAPPED = 49;
constexpr mwCharsetId CHARSET_UTF_8 = 51;
constexpr mwCharsetId CHARSET_DEFAULT = 70;
// What the second escape-sequence machine of the detector reports.
constexpr mwCharsetId CHARSET_ESCAPE_FORM2 = 71;

// The converter's interface. Every operation answers MW_OK on success
// and FW_PORT_FAIL on failure (detection also MW_E_INVALID_PARAMETER for bad arguments).
class ICharsetConverter : public fwObject {
 public:
  // Converts the zero-ended byte text into at most count units.
  virtual fwResult Decode(mwCharsetId charset, const char* text, char16_t* buffer, int32_t count) = 0;  // 6
  // Converts the zero-ended unit text into at most count bytes (the buffer
  // holds count + 1 bytes: UTF-8 writes a 0 byte after the text).
  virtual fwResult Encode(const char16_t* text, char* buffer, int32_t count, mwCharsetId charset) = 0;  // 7
  // The units (bytes) the conversions need, without a terminator.
  virtual fwResult GetDecodedLength(mwCharsetId charset, const char* text, int32_t* count) = 0;  // 8
  virtual fwResult GetEncodedLength(const char16_t* text, int32_t* count, mwCharsetId charset) = 0;  // 9
  virtual fwResult GetDefaultCharset(mwCharsetId* id) = 0;  // 10
  virtual fwResult SetDefaultCharset(mwCharsetId id) = 0;   // 11
  virtual fwResult DetectCharset(const char* bytes, int32_t length, mwCharsetId* id) = 0;  // 12
  virtual fwResult IsCharsetText(mwCharsetId charset, const char* bytes, int32_t length, uint8_t* flag) = 0;  // 13
  // Admits a charset's plug-in to DetectCharset and IsCharsetText (on 1),
  // or withdraws it (on 0); every charset starts withdrawn. A charset id
  // past the last is MW_E_INVALID_PARAMETER.
  virtual fwResult SetDetection(mwCharsetId charset, uint8_t on) = 0;  // 14
};
