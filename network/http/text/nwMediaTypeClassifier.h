// Media types ("text/html", "application/vnd.wap.wmlc", ...) to the network's
// media-type codes: a group bit (application 0x100, audio 0x200, multipart
// 0x400, image 0x800, text 0x1000, video 0x2000, sound 0x10000) with the
// subtype number in the low bits, 0x4000 for a type that a "NET:MIME:"
// plug-in serves, 0 for an unknown group. Runs on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "network/http/text/nwLexer.h"

// Group codes.
constexpr uint32_t NW_MEDIA_APPLICATION = 0x100;
constexpr uint32_t NW_MEDIA_AUDIO = 0x200;
constexpr uint32_t NW_MEDIA_MULTIPART = 0x400;
constexpr uint32_t NW_MEDIA_IMAGE = 0x800;
constexpr uint32_t NW_MEDIA_TEXT = 0x1000;
constexpr uint32_t NW_MEDIA_VIDEO = 0x2000;
constexpr uint32_t NW_MEDIA_PLUGIN = 0x4000;
constexpr uint32_t NW_MEDIA_SOUND = 0x10000;
// A few codes the network tests for by name.
constexpr uint32_t NW_MEDIA_MULTIPART_RELATED = 0x401;
constexpr uint32_t NW_MEDIA_TEXT_HTML = 0x1002;
constexpr uint32_t NW_MEDIA_XML = 0x1006;

// The class id registered under "NET:MIME:" and the type in lower case, or 0
// when no plug-in is registered for it.
fwClassId nw_FindMimePlugin(const char* type);

class nwMediaTypeClassifier : public nwTokenSink {
 public:
  // The media-type code of a type text (the text is not changed).
  uint32_t Classify(const char* type);
  // The same without the plug-in check: the lexer's answer alone.
  uint32_t ClassifyText(const char* type);

  void OnToken(int16_t tokenId, char* text, uint32_t counter) override;

 private:
  bool ApplyLongerName(const void* group, const char* text);

  nwLexerRun m_run;
  uint32_t m_result = 0;
  // The group and text of the last subtype token, for names that a shorter
  // rule of the list cut short.
  const void* m_prefixGroup = nullptr;
  char m_prefix[64] = {};
};
