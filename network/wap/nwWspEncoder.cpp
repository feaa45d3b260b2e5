/*
 * Builds outgoing session PDUs by appending to the caller's buffer. wsp_EncodeSessionPdu picks the
 * layout by PDU kind and draws on the default capabilities and, for a Connect, on the request
 * headers. A false result can leave part of a PDU in the buffer when a write fails midway.
 */
#include "network/wap/nwWspEncoder.h"

#include <cstring>

#include "network/wap/nwWspCapabilities.h"
#include "network/wap/nwWspHeaderDecoder.h"

namespace {

// Accept: wmlc, wbxml, wmlscriptc, wbmp, image/*, */*; Accept-Language: the
// WSP codes 0x3D and 0x19; Accept-Charset: US-ASCII, UTF-8, ISO-8859-1;
// Cache-Control: no-cache.
constexpr uint8_t kFixedHeaders[] = {
    0x80, 0x94, 0x80, 0xA9, 0x80, 0x95, 0x80, 0xA1, 0x80, 0x9C, 0x80, 0x80,
    0x83, 0xBD, 0x83, 0x99,
    0x81, 0x83, 0x81, 0xEA, 0x81, 0x84,
    0x88, 0x80,
};

// The capability bytes of the terminal's own set.
bool EncodeDefaultCapabilities(nwWspBuffer* buffer) {
  nwCapabilityBlock defaults;
  wsp_DefaultCapabilities(&defaults);
  return wsp_EncodeCapabilities(&defaults, buffer);
}

}  // namespace

bool wsp_EncodeRequestHeaders(const char* userAgent, uint32_t contentLength, nwWspBuffer* buffer) {
  if (!buffer || !buffer->Append(kFixedHeaders, int32_t(sizeof kFixedHeaders))) return false;
  if (userAgent && userAgent[0]) {
    // The added 1 sends the text's closing 0, which marks its end on the wire.
    if (!buffer->WriteByte(NW_WSP_FIELD_USER_AGENT) ||
        !buffer->Append(userAgent, int32_t(std::strlen(userAgent)) + 1))
      return false;
  }
  if (contentLength != 0) return buffer->WriteByte(NW_WSP_FIELD_CONTENT_LENGTH) && buffer->WriteInt(contentLength);
  return true;
}

bool wsp_EncodeSessionPdu(uint8_t kind, uint32_t sessionId, const char* userAgent, nwWspBuffer* buffer) {
  if (!buffer || sessionId > 0x7FFFFFFF) return false;
  switch (kind) {
    case NW_WSP_CONNECT: {
      // A Connect states both lengths ahead of the two blocks, so each is built in a buffer of its
      // own first. With the defaults the capabilities take 19 bytes, and the headers without a
      // user agent take 24.
      nwWspBuffer capabilities, headers;
      if (!EncodeDefaultCapabilities(&capabilities) || !wsp_EncodeRequestHeaders(userAgent, 0, &headers)) return false;
      return buffer->WriteByte(NW_WSP_CONNECT) && buffer->WriteByte(NW_WSP_VERSION) &&
             buffer->WriteUintvar(uint32_t(capabilities.End())) && buffer->WriteUintvar(uint32_t(headers.End())) &&
             buffer->Append(capabilities.Data(), capabilities.End()) && buffer->Append(headers.Data(), headers.End());
    }
    case NW_WSP_DISCONNECT:
    case NW_WSP_SUSPEND: return buffer->WriteByte(kind) && buffer->WriteUintvar(sessionId);
    case NW_WSP_RESUME:
      // No length field is written before the capabilities here, unlike in a Connect: they run to
      // the end of the PDU.
      return buffer->WriteByte(NW_WSP_RESUME) && buffer->WriteUintvar(sessionId) && EncodeDefaultCapabilities(buffer);
    default: return false;
  }
}
