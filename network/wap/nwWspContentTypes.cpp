/*
 * Holds two constant tables and a linear search over each. One maps content type texts to their
 * WSP codes and is searched by leading bytes; the other maps a content type byte, high bit set, to
 * the text and kind recorded for it. The searches share no state and return the first match, so
 * entry order matters where one text begins another.
 */
#include "network/wap/nwWspContentTypes.h"

#include <cstring>

// Here each code equals its entry's index, though the search returns the stored code.
// NW_WSP_CONTENT_TYPE_COUNT has to change with the list: an extra entry does not compile, while a
// missing one leaves a zeroed entry at the end. Entries keep to ascending codes, which puts
// text/vnd.wap.wml (0x08) before text/vnd.wap.wmlscript (0x09), so the shorter text is found
// first.
const nwWspContentTypeEntry wsp_ContentTypeTable[NW_WSP_CONTENT_TYPE_COUNT] = {
    {"*/*", 0x00},
    {"text/*", 0x01},
    {"text/html", 0x02},
    {"text/plain", 0x03},
    {"text/x-hdml", 0x04},
    {"text/x-ttml", 0x05},
    {"text/x-vCalendar", 0x06},
    {"text/x-vCard", 0x07},
    {"text/vnd.wap.wml", 0x08},
    {"text/vnd.wap.wmlscript", 0x09},
    {"text/vnd.wap.wta-event", 0x0A},
    {"multipart/*", 0x0B},
    {"multipart/mixed", 0x0C},
    {"multipart/form-data", 0x0D},
    {"multipart/byterantes", 0x0E},  // so spelled in the WSP assignments
    {"multipart/alternative", 0x0F},
    {"application/*", 0x10},
    {"application/java-vm", 0x11},
    {"application/x-www-form-urlencoded", 0x12},
    {"application/x-hdmlc", 0x13},
    {"application/vnd.wap.wmlc", 0x14},
    {"application/vnd.wap.wmlscriptc", 0x15},
    {"application/vnd.wap.wta-eventc", 0x16},
    {"application/vnd.wap.uaprof", 0x17},
    {"application/vnd.wap.wtls-ca-certificate", 0x18},
    {"application/vnd.wap.wtls-user-certificate", 0x19},
    {"application/x-x509-ca-cert", 0x1A},
    {"application/x-x509-user-cert", 0x1B},
    {"image/*", 0x1C},
    {"image/gif", 0x1D},
    {"image/jpeg", 0x1E},
    {"image/tiff", 0x1F},
    {"image/png", 0x20},
    {"image/vnd.wap.wbmp", 0x21},
    {"application/vnd.wap.multipart.*", 0x22},
    {"application/vnd.wap.multipart.mixed", 0x23},
    {"application/vnd.wap.multipart.form-data", 0x24},
    {"application/vnd.wap.multipart.byteranges", 0x25},
    {"application/vnd.wap.multipart.alternative", 0x26},
    {"application/xml", 0x27},
    {"text/xml", 0x28},
    {"application/vnd.wap.wbxml", 0x29},
    {"application/x-x968-cross-cert", 0x2A},
    {"application/x-x968-ca-cert", 0x2B},
    {"application/x-x968-user-cert", 0x2C},
    {"text/vnd.wap.si", 0x2D},
    {"application/vnd.wap.sic", 0x2E},
    {"text/vnd.wap.sl", 0x2F},
    {"application/vnd.wap.slc", 0x30},
    {"text/vnd.wap.co", 0x31},
    {"application/vnd.wap.coc", 0x32},
    {"application/vnd.wap.multipart.related", 0x33},
    {"application/vnd.wap.sia", 0x34},
    {"text/vnd.wap.connectivity-xml", 0x35},
    {"application/vnd.wap.connectivity-wbxml", 0x36},
    {"application/pkcs7-mime", 0x37},
    {"application/vnd.wap.hashed-certificate", 0x38},
    {"application/vnd.wap.signed-certificate", 0x39},
    {"application/vnd.wap.cert-response", 0x3A},
    {"application/xhtml+xml", 0x3B},
    {"application/wml+xml", 0x3C},
    {"text/css", 0x3D},
    {"application/vnd.wap.mms-message", 0x3E},
    {"application/vnd.wap.rollover-certificate", 0x3F},
    {"application/vnd.wap.locc+wbxml", 0x40},
    {"application/vnd.wap.loc+xml", 0x41},
    {"application/vnd.syncml.dm+wbxml", 0x42},
    {"application/vnd.syncml.dm+xml", 0x43},
    {"application/vnd.syncml.notification", 0x44},
    {"application/vnd.wap.xhtml+xml", 0x45},
    {"application/vnd.wv.csp.cir", 0x46},
    {"application/vnd.oma.dd+xml", 0x47},
    {"application/vnd.oma.drm.message", 0x48},
    {"application/vnd.oma.drm.content", 0x49},
    {"application/vnd.oma.drm.rights+xml", 0x4A},
    {"application/vnd.oma.drm.rights+wbxml", 0x4B},
};

int32_t wsp_FindContentType(const char* text, int32_t length) {
  // A length of 0 is let through and matches the first entry, giving code 0, so callers with an
  // empty text must check for it themselves.
  if (!text || length < 0) return -1;
  for (const nwWspContentTypeEntry& e : wsp_ContentTypeTable) {
    // An entry's text is at most 55 bytes and its padding is 0: a length
    // that counts the text's 0 byte compares that byte too.
    const int32_t room = int32_t(sizeof e.text);
    // Keeps the comparison inside the entry's 56-byte array.
    if (length > room) continue;
    // The match is on exact bytes, letter case included, and accepts a prefix: the 6 bytes
    // "text/x" give 0x04, from text/x-hdml. With length 17, "text/vnd.wap.wml" and its closing 0
    // match 0x08 alone.
    if (std::memcmp(e.text, text, size_t(length)) == 0) return int32_t(e.code);
  }
  return -1;
}

namespace {

// The bytes are the table codes with 0x80 added: 0x94 is code 0x14. The compiled forms of WML and
// WMLScript get the text and kind of their source forms, so a caller cannot tell 0x88 from 0x94 by
// the result. The compiled service types keep their own texts and kinds.
const nwWspKeptType kKept[] = {
    {0x82, "text/html", NW_WSP_KIND_HTML, false},
    {0x88, "text/vnd.wap.wml", NW_WSP_KIND_WML, false},
    {0x94, "text/vnd.wap.wml", NW_WSP_KIND_WML, false},
    {0x89, "text/vnd.wap.wmlscript", NW_WSP_KIND_WMLSCRIPT, false},
    {0x95, "text/vnd.wap.wmlscript", NW_WSP_KIND_WMLSCRIPT, false},
    {0x9D, "image/gif", NW_WSP_KIND_GIF, false},
    {0x9E, "image/jpeg", NW_WSP_KIND_JPEG, false},
    {0x9F, "image/tiff", NW_WSP_KIND_TIFF, false},
    {0xA0, "image/png", NW_WSP_KIND_PNG, false},
    {0xA1, "image/vnd.wap.wbmp", NW_WSP_KIND_WBMP, false},
    {0xA8, "text/xml", NW_WSP_KIND_XML, false},
    {0xBD, "text/css", NW_WSP_KIND_CSS, false},
    {0xAD, "text/vnd.wap.si", NW_WSP_KIND_SI, true},
    {0xAE, "application/vnd.wap.sic", NW_WSP_KIND_SIC, true},
    {0xAF, "text/vnd.wap.sl", NW_WSP_KIND_SL, true},
    {0xB0, "application/vnd.wap.slc", NW_WSP_KIND_SLC, true},
    {0xB1, "text/vnd.wap.co", NW_WSP_KIND_CO, true},
    {0xB2, "application/vnd.wap.coc", NW_WSP_KIND_COC, true},
};

}  // namespace

const nwWspKeptType* wsp_FindKeptType(uint32_t byte, bool push) {
  for (const nwWspKeptType& k : kKept) {
    // The byte must carry its high bit; a bare code such as 0x14 finds nothing. 0xAE is found for
    // a Push, but gives null for a Reply. The pointer returned is into the constant table and is
    // not to be freed.
    if (k.byte == byte && (push || !k.pushOnly)) return &k;
  }
  return nullptr;
}
