// The charset converter: byte text of a named character set to UTF-16 units
// and back. UTF-8 and UCS-2 (both byte orders) are built in; every other
// charset is served by a plug-in object that the component manager creates
// by the registry name "OMC:Lang:" + the charset's name. The converter also
// guesses the charset of a byte text (mwCharsetDetect.h).
//
// A singleton of the middleware component (class id 4123): it counts no
// references and lives until the middleware's named objects are destroyed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwObject.h"

constexpr fwClassId CLSID_CHARSET_CONVERTER = 4123;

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

// The name of a charset id (the text after "OMC:Lang:"), or null for an id
// without one.
const char* mw_GetCharsetName(mwCharsetId id);
// Writes "OMC:Lang:" + the id's name into a buffer of 256 bytes; 1, or 0
// (the buffer holding only the prefix) for an id without a name.
int mw_GetCharsetPluginName(mwCharsetId id, char* buffer);

// The plug-in verdict record of ICharsetPlugin::Detect.
struct mwCharsetVerdict {
  uint32_t found;  // 1 when the plug-in recognises the text
  uint32_t reserved;
};

// The contract of every "OMC:Lang:" plug-in object. Byte texts end with a 0
// byte, unit texts with a 0 unit. The capacities count units (Decode) or
// bytes (Encode) that the buffer can take besides a terminator; callers
// size their buffers from the length operations. No conversion writes a
// terminator.
class ICharsetPlugin : public fwRefObject {
 public:
  virtual fwResult GetDecodedLength(const char* text, int32_t* units) = 0;                   // 6
  virtual fwResult Decode(const char* text, char16_t* buffer, int32_t capacity) = 0;          // 7
  virtual fwResult GetEncodedLength(const char16_t* text, int32_t* bytes) = 0;               // 8
  virtual fwResult Encode(const char16_t* text, char* buffer, int32_t capacity) = 0;          // 9
  virtual fwResult Detect(const char* bytes, int32_t length, mwCharsetVerdict* verdict) = 0;  // 10
  virtual fwResult IsCharsetText(const char* bytes, int32_t length, uint8_t* flag) = 0;     // 11
};

// The converter's interface. Every operation answers 0x40360100 on success
// and 0x80300000 on failure (detection also 0x80320101 for bad arguments).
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
};

class mwUtf8Prober;
class mwEscapeProber;

class mwCharsetConverter : public ICharsetConverter, public fwNamedObject {
 public:
  // The singleton, created on the first call; null when memory runs out.
  static mwCharsetConverter* GetInstance();
  // The singleton if it exists.
  static mwCharsetConverter* PeekInstance();

  fwResult AddRef() override { return FW_OK; }
  fwResult Release() override { return FW_OK; }
  fwResult QueryInterface(fwClassId localId, void** out) override;

  fwResult Decode(mwCharsetId charset, const char* text, char16_t* buffer, int32_t count) override;
  fwResult Encode(const char16_t* text, char* buffer, int32_t count, mwCharsetId charset) override;
  fwResult GetDecodedLength(mwCharsetId charset, const char* text, int32_t* count) override;
  fwResult GetEncodedLength(const char16_t* text, int32_t* count, mwCharsetId charset) override;
  fwResult GetDefaultCharset(mwCharsetId* id) override;
  fwResult SetDefaultCharset(mwCharsetId id) override;
  fwResult DetectCharset(const char* bytes, int32_t length, mwCharsetId* id) override;
  fwResult IsCharsetText(mwCharsetId charset, const char* bytes, int32_t length, uint8_t* flag) override;

  // Named-object side: destroyed with the middleware.
  void Destroy() override { delete this; }

  // Fills the plug-in slot of the id: the plug-in of its registry name, else
  // the default charset's plug-in. True when the slot holds an object.
  bool LoadPlugin(mwCharsetId id);
  // Asks every plug-in whose detection flag is set; the id found, else 70.
  mwCharsetId DetectByPlugins(const char* bytes, int32_t length);
  ICharsetPlugin* Plugin(mwCharsetId id) const { return id < CHARSET_COUNT ? m_plugins[id] : nullptr; }
  bool HasEscapeProber() const { return m_escapeProber != nullptr; }
  bool HasUtf8Prober() const { return m_utf8Prober != nullptr; }

 private:
  mwCharsetConverter();
  ~mwCharsetConverter() override;

  // The charset that serves a call (70 resolved), the plug-in for it (null
  // for the built-in conversions); false when nothing can serve it.
  bool Resolve(mwCharsetId charset, mwCharsetId* builtin, ICharsetPlugin** plugin);

  ICharsetPlugin* m_plugins[CHARSET_COUNT] = {};
  uint8_t m_detectFlags[CHARSET_COUNT] = {};
  mwUtf8Prober* m_utf8Prober = nullptr;
  mwEscapeProber* m_escapeProber = nullptr;
  mwCharsetId m_default = CHARSET_UTF_8;
};

// The built-in UTF-8 conversions. Decoding stops at the 0 byte or when
// count units are written and writes no terminator; characters above U+FFFF
// become surrogate pairs (two units), the five- and six-byte forms and code
// points above U+10FFFF become U+FFFD, and every byte that starts no
// well-formed sequence becomes the unit of its own value. Encoding writes a
// surrogate pair as one four-byte sequence and a lone surrogate as U+FFFD,
// stops at the 0 unit or before a character that would not fit in count
// bytes, and then writes a 0 byte.
int32_t mw_Utf8DecodedLength(const char* text);
int32_t mw_Utf8Decode(const char* text, char16_t* buffer, int32_t count);
int32_t mw_Utf8EncodedLength(const char16_t* text);
int32_t mw_Utf8Encode(const char16_t* text, char* buffer, int32_t count);
