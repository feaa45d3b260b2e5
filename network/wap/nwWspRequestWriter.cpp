/*
 * Encodes one request into a local buffer and hands it to the queue in a single append at the end,
 * so a failure on the way leaves no partial PDU in the queue. The cookies are encoded first, into
 * a buffer of their own, because a Post states its headers length ahead of them. A Get carries no
 * such length, and its cookies follow the URL directly.
 */
#include "network/wap/nwWspRequestWriter.h"

#include <cstring>
#include <initializer_list>

#include "network/auth/nwWriterServices.h"
#include "network/http/wire/nwCookieStore.h"
#include "network/http/wire/nwRequestHead.h"
#include "network/http/transport/nwByteQueue.h"
#include "network/wap/nwWspContentTypes.h"
#include "network/wap/nwWspEncoder.h"
#include "network/wap/nwWspHeaderDecoder.h"

namespace {

constexpr uint8_t kCookieFieldStart[] = {NW_WSP_FIELD_COOKIE, 0x1F, 0x31, 0x31, 0x00, 0x2E};

// The system value that holds the user-agent text, and its buffer size.
constexpr uint32_t kSystemValueUserAgent = 1;
constexpr int32_t kSystemValueSize = 512;

bool IsGet(int32_t kind) {
  return kind == NW_KIND_GET || kind == NW_KIND_RELOAD || kind == 4 || kind == 5 || kind == 6;
}

bool IsPost(int32_t kind) { return kind == NW_KIND_POST || kind == NW_KIND_POST2 || kind == NW_KIND_POST3; }

// Appends the cookie's "name=value" with its "=" signs made 0 bytes.
bool AppendCookie(const nwWriterCookie* cookie, nwWspBuffer* buffer) {
  // A missing name or value is left out, and an "=" inside the value becomes 0 too: name "a" with
  // value "b=c" gives 61 00 62 00 63 00.
  for (const char* part : {cookie->name, "=", cookie->value}) {
    if (!part) continue;
    for (const char* c = part; *c; ++c) {
      if (!buffer->WriteByte(*c == '=' ? 0 : uint8_t(*c))) return false;
    }
  }
  return buffer->WriteByte(0);
}

}  // namespace

bool nwWspRequestWriter::AppendCookieField(nwUrl* url, nwWspBuffer* buffer) {
  // Having no cookies to send counts as success, since false makes Write give up the whole
  // request.
  if (!url || !buffer || !m_cookies || !m_cookies->AcceptsCookies()) return true;
  nwWriterCookie* list = m_services.CookiesForUrl(url);
  bool ok = true;
  bool first = true;
  // The list is owned here: the next link is taken before its cookie is freed, and the loop runs
  // on after a failure so that the rest are freed too.
  while (list) {
    nwWriterCookie* cookie = list;
    list = cookie->next;
    if (cookie->name && ok) {
      if (first) ok = buffer->Append(kCookieFieldStart, int32_t(sizeof kCookieFieldStart));
      if (ok && !first) ok = buffer->WriteByte(';');
      ok = ok && AppendCookie(cookie, buffer);
      first = false;
    }
    m_services.FreeCookie(cookie);
  }
  return ok;
}

bool nwWspRequestWriter::Write(nwRequestHead* request) {
  if (!request || !m_queue) return false;
  nwWspBuffer pdu;
  const int32_t kind = request->kind;
  if (kind == NW_KIND_CONNECT) {
    char agent[kSystemValueSize] = {};
    if (fw_Failed(m_services.SystemValue(kSystemValueUserAgent, agent))) agent[0] = 0;
    // Ends the text inside the buffer even when the service filled all 512 bytes.
    agent[kSystemValueSize - 1] = 0;
    if (!wsp_EncodeSessionPdu(NW_WSP_CONNECT, 0, agent, &pdu)) return false;
  } else if (IsGet(kind) || IsPost(kind)) {
    const char* text = request->url.GetText();
    if (!text) return false;
    const int32_t urlLength = int32_t(std::strlen(text));
    nwWspBuffer cookies;
    if (!AppendCookieField(&request->url, &cookies)) return false;
    bool ok;
    if (IsGet(kind)) {
      ok = pdu.WriteByte(NW_WSP_GET) && pdu.WriteUintvar(uint32_t(urlLength)) && pdu.Append(text, urlLength);
    } else {
      // A type not among the well-known ones is written as the byte 0.
      uint32_t typeCode = 0;
      if (request->contentType) {
        const int32_t code = wsp_FindContentType(request->contentType, int32_t(std::strlen(request->contentType)) + 1);
        if (code >= 0) typeCode = 0x80 + uint32_t(code);
      }
      // Covers the content type and the cookies but not the body, so it has to match exactly what
      // WriteInt and the cookie append put after the URL.
      const uint32_t headersLength = uint32_t(wsp_RawIntLength(typeCode) + cookies.End());
      ok = pdu.WriteByte(NW_WSP_POST) && pdu.WriteUintvar(uint32_t(urlLength)) && pdu.WriteUintvar(headersLength) &&
           pdu.Append(text, urlLength) && pdu.WriteInt(typeCode);
    }
    ok = ok && pdu.Append(cookies.Data(), cookies.End());
    if (ok && IsPost(kind) && request->body && request->bodyLength > 0)
      ok = pdu.Append(request->body, request->bodyLength);
    if (!ok) return false;
    // Reached only with a complete PDU, but before the queue has accepted it.
    if (nwUrlData* record = request->url.Record()) record->CountDownUse();
  } else {
    return false;
  }
  return m_queue->Append(pdu.Data(), uint32_t(pdu.End())) != nullptr;
}
