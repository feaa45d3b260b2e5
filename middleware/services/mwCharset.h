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

#include "framework/ids/mwClassIds.h"
#include "framework/engine/fwICharset.h"
#include "framework/fwObject.h"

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
  fwResult SetDetection(mwCharsetId charset, uint8_t on) override;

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
