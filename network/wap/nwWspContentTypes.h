// The well-known content types of WSP: the 76 assignments 0x00 ("*/*") to
// 0x4B of the WSP encoding, and the types whose byte the browser keeps as a
// content type text with the network's content kind code. Constant data
// and plain functions; any thread.
#pragma once

#include <cstdint>

#include "network/http/text/nwMediaTypeClassifier.h"

struct nwWspContentTypeEntry {
  char text[56];  // zero-padded
  uint32_t code;
};

constexpr int32_t NW_WSP_CONTENT_TYPE_COUNT = 76;
extern const nwWspContentTypeEntry wsp_ContentTypeTable[NW_WSP_CONTENT_TYPE_COUNT];

// The code of the first entry whose text begins with the length bytes of
// text (a length that counts a 0 byte asks for the whole text); -1 when
// none does.
int32_t wsp_FindContentType(const char* text, int32_t length);

// Content kind codes that the WSP decoders set.
enum : uint32_t {
  NW_WSP_KIND_HTML = NW_MEDIA_TEXT | 0x2,        // 4098
  NW_WSP_KIND_CSS = NW_MEDIA_TEXT | 0x1,         // 4097
  NW_WSP_KIND_XML = NW_MEDIA_TEXT | 0x6,         // 4102
  NW_WSP_KIND_WML = NW_MEDIA_TEXT | 0x9,         // 4105
  NW_WSP_KIND_WMLSCRIPT = NW_MEDIA_TEXT | 0xA,   // 4106
  NW_WSP_KIND_SI = NW_MEDIA_TEXT | 0xD,          // 4109
  NW_WSP_KIND_SL = NW_MEDIA_TEXT | 0xE,          // 4110
  NW_WSP_KIND_CO = NW_MEDIA_TEXT | 0xF,          // 4111
  NW_WSP_KIND_GIF = NW_MEDIA_IMAGE | 0x1,        // 2049
  NW_WSP_KIND_JPEG = NW_MEDIA_IMAGE | 0x3,       // 2051
  NW_WSP_KIND_TIFF = NW_MEDIA_IMAGE | 0x4,       // 2052
  NW_WSP_KIND_PNG = NW_MEDIA_IMAGE | 0xA,        // 2058
  NW_WSP_KIND_WBMP = NW_MEDIA_IMAGE | 0xE,       // 2062
  NW_WSP_KIND_SIC = NW_MEDIA_APPLICATION | 0x22, // 290
  NW_WSP_KIND_SLC = NW_MEDIA_APPLICATION | 0x24, // 292
  NW_WSP_KIND_COC = NW_MEDIA_APPLICATION | 0x25, // 293
};

// A content type byte (0x80 | code) the browser keeps: its text and kind.
struct nwWspKeptType {
  uint8_t byte;
  const char* text;
  uint32_t kind;
  bool pushOnly;  // kept only in a Push
};

// The kept type of a byte, or null (push: the byte is a Push's content type,
// which keeps the push-only types as well).
const nwWspKeptType* wsp_FindKeptType(uint32_t byte, bool push);
