/*
 * Decodes one gathered PDU into the response record and plays it to the consumer as head, body and
 * total, in that order. OnData drives the whole sequence, picking the Reply or Push decoder by the
 * marker. The record and the pending bytes are shared by the steps, so their order matters.
 */
#include "network/wap/nwWspDataSource.h"

#include "network/http/exchange/nwResponseListener.h"
#include "network/http/url/nwUrl.h"
#include "network/wap/nwWspBuffer.h"
#include "network/wap/nwWspPdu.h"

namespace {
constexpr uint16_t kFound = 302;
}  // namespace

nwWspDataSource::nwWspDataSource(nwCookieStore* cookies, nwBodyRecord* description)
    : nwBodyHandler(nullptr, nullptr), m_cookies(cookies) {
  // The base is constructed before m_record exists, so it gets null and is pointed at the record
  // here.
  m_info = &m_record;
  nw_TakeBodyRecord(&m_record.challenge, description);
}

int32_t nwWspDataSource::OnData(const uint8_t* data, int32_t length, int32_t marker) {
  // The consumer's callbacks may drop the last outside reference; this one keeps the object alive
  // until the members below are no longer used.
  AddRef();
  if (data && length > 0) AppendData(data, length);
  nwUrl url;
  if (m_consumer) m_consumer->GetRequestUrl(&url);
  // The record starts afresh for each PDU; the description given at
  // construction stays.
  nwBodyRecord description{m_record.challenge.kind, m_record.challenge.proxy, m_record.challenge.data,
                           m_record.challenge.next};
  // The local description now carries the challenge's data and chain, so the record lets go of
  // them before it is reset.
  m_record.challenge.data = nullptr;
  m_record.challenge.next = nullptr;
  m_record.Reset();
  nw_TakeBodyRecord(&m_record.challenge, &description);
  nwWspBuffer pdu;
  int32_t headerSize = 0;
  if (m_pendingLength > 0 && pdu.Append(m_pending, m_pendingLength)) {
    if (marker != MARKER_PUSH) {
      nwWspReplyPdu reply(m_consumer, m_cookies);
      headerSize = reply.Decode(url.Record() ? &url : nullptr, &pdu, &m_record);
    } else {
      nwWspPushPdu push;
      headerSize = push.Decode(&pdu, &m_record, false);
      m_record.mediaCode = push.kind;
    }
  }
  // Must precede OnHeaders, which sets the status to 0 once the consumer has been told.
  CheckRedirect();
  OnHeaders(nullptr, 0);
  const int32_t body = headerSize < m_pendingLength ? m_pendingLength - headerSize : 0;
  OnBody(body ? m_pending + headerSize : nullptr, body);
  // The length the PDU declared stands while the head is reported; the count of bytes delivered
  // replaces it for the total.
  m_record.contentLength = body;
  m_bodyLength = body;
  m_headerLength = headerSize;
  ReportTotal();
  // The body pointer given to the consumer lies in these bytes, so they go last.
  FreePending();
  Release();
  return length;
}

void nwWspDataSource::ReportTotal() {
  const int32_t total = m_record.contentRange ? int32_t(m_record.contentRange->total) : m_record.contentLength;
  if (m_consumer) m_consumer->OnComplete(total);
}

int32_t nwWspDataSource::OnBody(const uint8_t* data, int32_t length) {
  if (m_consumer) m_consumer->OnBody(data, length, length, length);
  return length;
}

void nwWspDataSource::OnHeaders(char*, int32_t) {
  if (m_consumer) m_consumer->OnHeaders();
  m_record.statusCode = 0;
}

void nwWspDataSource::CheckRedirect() {
  if (m_record.statusCode == kFound) m_record.flags |= NW_INFO_NO_CACHE;
}
