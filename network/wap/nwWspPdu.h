// The WSP PDUs the terminal receives from a WAP gateway: the PDU type
// bytes, and the decoders of Connect Reply, Redirect, Reply and Push (their
// header fields through nwWspHeaderDecoder); the encoders are
// nwWspEncoder's. Every decoder reads from a
// nwWspBuffer's read position and never past its written bytes. The records
// live on the caller's stack; UI thread.
#pragma once

#include <cstdint>

#include "framework/port/fwSocket.h"
#include "network/wap/nwCapabilityProfiles.h"
#include "network/http/url/nwUrl.h"
#include "network/wap/nwWspBuffer.h"

class nwCookieStore;
class nwRequestInfo;
class nwResponseListener;

// PDU type bytes.
enum : uint8_t {
  NW_WSP_CONNECT = 0x01,
  NW_WSP_CONNECT_REPLY = 0x02,
  NW_WSP_REDIRECT = 0x03,
  NW_WSP_REPLY = 0x04,
  NW_WSP_DISCONNECT = 0x05,
  NW_WSP_PUSH = 0x06,
  NW_WSP_CONFIRMED_PUSH = 0x07,
  NW_WSP_SUSPEND = 0x08,
  NW_WSP_RESUME = 0x09,
  NW_WSP_GET = 0x40,
  NW_WSP_POST = 0x60,
};

constexpr uint8_t NW_WSP_VERSION = 0x10;
// The value the response record's protocol word gets from a WSP Reply.
constexpr uint32_t NW_WSP_PROTOCOL = 20;
// The content kind a Reply gets when its consumer serves the type itself.
constexpr uint32_t NW_WSP_KIND_CONSUMER = 16384;

// The HTTP status of a WSP status byte (0x20 -> 200, 0x44 -> 404); 0 for a
// byte outside the WSP ranges.
uint16_t wsp_StatusFromByte(uint8_t status);

// A Connect Reply or Redirect.
class nwWspConnectReply {
 public:
  nwWspConnectReply() = default;
  virtual ~nwWspConnectReply() = default;
  nwWspConnectReply(const nwWspConnectReply&) = delete;
  nwWspConnectReply& operator=(const nwWspConnectReply&) = delete;

  uint32_t sessionId = 0;
  uint32_t capabilitiesLength = 0;
  uint32_t headersLength = 0;
  nwWspBuffer capabilities;  // the capability bytes as they came
  // Redirect: the flags byte and, when it carried a usable IPv4 address
  // (flags 0x40, 1-4 address bytes), that address with its port (network
  // byte order; port 0 when none was given).
  uint8_t flags = 0;
  bool hasAddress = false;
  fwSocketAddress address = {0, 0};
};

// Answers 2 for a Connect Reply (the session id kept in the result, the
// capabilities decoded into the set), 3 for a Redirect (an address taken
// empties the HTTP cache), 0 for anything else.
int32_t wsp_DecodeSessionReply(nwWspConnectReply* result, nwWspBuffer* buffer, nwCapabilityBlock* set);

// The content type that opens the headers of a Reply or Push, read from the
// buffer: the bytes it took; its kept text and kind when the type is one the
// browser keeps (push: a Push's content type).
int32_t wsp_ReadContentType(nwWspBuffer* buffer, bool push, const char** text, uint32_t* kind);

class nwWspReplyPdu {
 public:
  // The consumer (or none) is asked whether it serves the reply's type;
  // the reply's cookies go to `cookies` (none: not kept).
  explicit nwWspReplyPdu(nwResponseListener* consumer = nullptr, nwCookieStore* cookies = nullptr)
      : m_consumer(consumer), m_cookies(cookies) {}
  virtual ~nwWspReplyPdu() = default;
  nwWspReplyPdu(const nwWspReplyPdu&) = delete;
  nwWspReplyPdu& operator=(const nwWspReplyPdu&) = delete;

  // Decodes a Reply into the response record: status, content type and
  // kind, protocol 20 and the header fields (cookies for the request URL,
  // or none). Answers the bytes of the PDU header (the body follows), 0
  // when the first byte is no Reply (the record is then unchanged).
  int32_t Decode(const nwUrl* requestUrl, nwWspBuffer* buffer, nwRequestInfo* response);

  int32_t headerSize = 0;
  uint16_t status = 0;
  uint32_t headersLength = 0;
  const char* contentType = nullptr;  // a kept type's text, or null
  uint32_t kind = 0;
  nwUrl url;

 private:
  nwResponseListener* m_consumer;
  nwCookieStore* m_cookies;
};

class nwWspPushPdu {
 public:
  nwWspPushPdu() = default;
  virtual ~nwWspPushPdu();
  nwWspPushPdu(const nwWspPushPdu&) = delete;
  nwWspPushPdu& operator=(const nwWspPushPdu&) = delete;

  // Decodes a Push or Confirmed Push into the response record (its header
  // fields and content kind). The caller says which form it reads: a
  // connectionless push opens with its transaction id. Answers the bytes
  // of the PDU header (the body follows), 0 when it is no Push.
  int32_t Decode(nwWspBuffer* buffer, nwRequestInfo* response, bool connectionless);

  int32_t headerSize = 0;
  uint8_t transactionId = 0;
  uint8_t type = 0;
  uint32_t headersLength = 0;
  char* applicationId = nullptr;  // owned copy, or null
  const char* contentType = nullptr;
  uint32_t kind = 0;
};
