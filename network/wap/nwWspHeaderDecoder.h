// The decoder of the binary header fields that follow the content type of a
// WSP Reply or Push. It puts what the browser needs into the response
// record (dates, content length, charset, cache and transfer flags, the
// push fields, a location) and keeps text-named fields as (name, value)
// pairs; after the fields, each "Set-Cookie" pair with a non-empty "path="
// attribute goes to the cookie store the decoder is made with (none: the
// cookies are read and not kept) for the request URL.
//
// Every field is passed over whole: a value the field's handler does not
// read is skipped by the general WSP value forms (a short length, the
// length quote 31 and a uintvar, a text, a short integer), so decoding
// never loses its place and never reads past the headers length. Made on
// the stack for one PDU; UI thread.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "network/http/url/nwUrl.h"

class nwCookieStore;
class nwRequestInfo;
class nwWspBuffer;
struct nwCookieFields;

// Well-known header field codes (0x80 | the WSP field number).
enum : uint8_t {
  NW_WSP_FIELD_ACCEPT = 0x80,
  NW_WSP_FIELD_ACCEPT_CHARSET = 0x81,
  NW_WSP_FIELD_ACCEPT_LANGUAGE = 0x83,
  NW_WSP_FIELD_CACHE_CONTROL = 0x88,
  NW_WSP_FIELD_CONNECTION = 0x89,
  NW_WSP_FIELD_CONTENT_ENCODING = 0x8B,
  NW_WSP_FIELD_CONTENT_LENGTH = 0x8D,
  NW_WSP_FIELD_CONTENT_TYPE = 0x91,
  NW_WSP_FIELD_DATE = 0x92,
  NW_WSP_FIELD_EXPIRES = 0x94,
  NW_WSP_FIELD_LOCATION = 0x9C,
  NW_WSP_FIELD_LAST_MODIFIED = 0x9D,
  NW_WSP_FIELD_SERVER = 0xA6,
  NW_WSP_FIELD_TRANSFER_ENCODING = 0xA7,
  NW_WSP_FIELD_USER_AGENT = 0xA9,
  NW_WSP_FIELD_WARNING = 0xAC,
  NW_WSP_FIELD_APPLICATION_ID = 0xAF,
  NW_WSP_FIELD_CONTENT_URI = 0xB0,
  NW_WSP_FIELD_INITIATOR_URI = 0xB1,
  NW_WSP_FIELD_PUSH_FLAG = 0xB4,
  NW_WSP_FIELD_SET_COOKIE = 0xC1,
  NW_WSP_FIELD_COOKIE = 0xC2,
};

// The charset code stored for a WSP charset number (0x83 US-ASCII, 0xEA
// UTF-8, 2026 Big5 ...); 0 for one not known.
uint32_t wsp_CharsetCode(uint32_t number);

// The bytes of the value at the read position by the general WSP forms,
// passed over; never more than are left.
int32_t wsp_SkipValue(nwWspBuffer* buffer);

class nwWspHeaderDecoder {
 public:
  explicit nwWspHeaderDecoder(nwCookieStore* cookies = nullptr) : m_cookies(cookies) {}
  virtual ~nwWspHeaderDecoder();
  nwWspHeaderDecoder(const nwWspHeaderDecoder&) = delete;
  nwWspHeaderDecoder& operator=(const nwWspHeaderDecoder&) = delete;

  // Reads fields from the buffer's read position until headersLength bytes
  // are read, the buffer ends or a byte below 32 stands where a field
  // begins; then stores the cookies. The request URL (or none) is the
  // cookies' URL and resolves a relative location. Answers the bytes read.
  int32_t Decode(nwWspBuffer* buffer, int32_t headersLength, nwRequestInfo* response, const nwUrl* requestUrl);

  // Keeps copies of a name and a value; nothing when either is missing.
  void AddPair(const char* name, const char* value);

  struct Pair {
    char* name;
    char* value;
  };
  const fwTypedList<Pair>& Pairs() const { return m_pairs; }
  // The last cookie made from a "Set-Cookie" pair, or null.
  const nwCookieFields* LastCookie() const { return m_cookie; }

 private:
  // One well-known field whose code was read: the value bytes read.
  int32_t DecodeField(uint8_t code, nwWspBuffer* buffer);
  // One text-named field with left bytes of the headers left.
  int32_t DecodeApplicationField(nwWspBuffer* buffer, int32_t left);
  void StoreCookies();
  void StoreCookie(const char* value);

  fwTypedList<Pair> m_pairs;
  nwRequestInfo* m_response = nullptr;
  nwCookieStore* m_cookies;
  nwCookieFields* m_cookie = nullptr;
  nwUrl m_url;
};
