// The body source of a WAP 1.x session: it turns one complete WSP Reply (or
// connection-mode Push) into what the network's response machinery expects
// of a body source. Its response record is filled (status, content type and
// kind, dates, push fields; a Reply's cookies go to the cookie store the
// source is made with), then the consumer (the session's
// response listener) is told that the head is ready, gets the body bytes
// and the total length. Each OnData call is one whole PDU; nothing of a PDU
// is kept between calls. A body description given at construction (the
// authentication challenge handed on from the previous exchange, with the
// challenges chained behind it) is moved into the record's challenge and
// stays there across the PDUs until the source goes.
//
// Counted: the session holds one reference (AddRef); the object deletes
// itself when the last one is released. UI thread only.
#pragma once

#include <cstdint>

#include "network/http/exchange/nwBodyHandler.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/exchange/nwRequestInfoHolder.h"

class nwCookieStore;
class nwResponseListener;

class nwWspDataSource final : public nwBodyHandler {
 public:
  // OnData's markers.
  enum : int32_t { MARKER_PUSH = 0, MARKER_REPLY = -1 };

  // The description, when given, gives up what it hands over (see
  // nw_TakeBodyRecord). A Reply's cookies go to `cookies` (none: not kept).
  explicit nwWspDataSource(nwCookieStore* cookies, nwBodyRecord* description = nullptr);

  void SetConsumer(nwResponseListener* consumer) { m_consumer = consumer; }
  nwResponseListener* Consumer() const { return m_consumer; }

  // One whole PDU: a Reply for a non-zero marker, a connection-mode Push for
  // MARKER_PUSH. The record is decoded afresh, the consumer is told (head,
  // body, total) and the bytes are dropped. Answers the length given.
  int32_t OnData(const uint8_t* data, int32_t length, int32_t marker) override;

  // Tells the consumer the total length: the content range's total when the
  // record has one, else its content length.
  void ReportTotal();
  // Hands body bytes to the consumer.
  int32_t OnBody(const uint8_t* data, int32_t length) override;
  // Tells the consumer that the head is ready, then sets the record's status
  // to 0.
  void OnHeaders(char* head, int32_t length) override;
  // A 302 reply is not cached: the record gets its no-cache flag.
  void CheckRedirect();
  // Drops bytes gathered for a PDU that is not going to be completed.
  void Finish() override { FreePending(); }

  nwRequestInfo* Record() { return &m_record; }
  int32_t BodyLength() const { return m_bodyLength; }
  int32_t HeaderLength() const { return m_headerLength; }

 private:
  ~nwWspDataSource() override = default;

  nwCookieStore* m_cookies;
  nwResponseListener* m_consumer = nullptr;
  nwRequestInfo m_record;
  int32_t m_bodyLength = 0;
  int32_t m_headerLength = 0;
};
