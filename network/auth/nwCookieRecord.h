// The cookie jar's record format in memory and on file: the 32-byte
// record header, the decoded record, the record data codec (tagged fields
// 0-8 and the closing 0 byte), and RFC 6265 domain and path matching of the
// stored "host/path" keys. Plain functions; UI thread.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwString.h"
#include "network/http/wire/nwResponseParser.h"

// File layout.
constexpr int32_t NW_COOKIE_HEADER_SIZE = 28;
constexpr int32_t NW_COOKIE_LIST_HEAD = 28;
constexpr int32_t NW_COOKIE_FREE_HEAD = 60;
constexpr int32_t NW_COOKIE_LIST_TAIL = 92;
constexpr int32_t NW_COOKIE_FILE_START = 124;  // the first block
constexpr int32_t NW_COOKIE_RECORD_SIZE = 32;
constexpr int32_t NW_COOKIE_DEFAULT_MAX = 300;
constexpr const char* NW_COOKIE_TAG = "COOKIE1.2";

// Record data fields (tags 0-8; 9 is the closing 0 byte).
enum : int {
  NW_CF_KEY = 0,
  NW_CF_DOMAIN = 1,
  NW_CF_NAME = 2,
  NW_CF_VALUE = 3,
  NW_CF_PATH = 4,
  NW_CF_DEFAULT_PATH = 5,
  NW_CF_COMMENT = 6,
  NW_CF_VERSION = 7,
  NW_CF_SECURE = 8,
  NW_CF_COUNT = 10,
};

// The 32-byte header of a cookie record (or of a free block).
struct nwCookieRecordHeader {
  uint32_t useCount = 0;
  int32_t length = 0;    // data length (free block: its capacity)
  int32_t capacity = 0;  // capacity of the data area (free block: 0)
  int32_t prev = 0;
  int32_t next = 0;
  uint32_t expiry = 0;
  uint32_t runStamp = 0;
  uint32_t flags = 0;

  void Encode(uint8_t* out) const;
  void Decode(const uint8_t* in);
};

// One stored cookie, decoded: the data block (owned, one byte longer and
// zero-ended) and a pointer into it per field (null when absent or empty).
struct nwCookieRecord {
  uint8_t* data = nullptr;
  int32_t length = 0;
  const char* fields[NW_CF_COUNT] = {};
  nwCookieRecordHeader header;
  int32_t offset = 0;  // the record's block in the file

  const char* Field(int tag) const { return (tag >= 0 && tag < NW_CF_COUNT) ? fields[tag] : nullptr; }
};
// Frees the record and its data block (null is ignored).
void nw_FreeCookieRecord(nwCookieRecord* record);
// Frees every record of a list of nwCookieRecord words and empties it.
void nw_FreeCookieList(fwList* list);

// The record data of a cookie under its match key: engine heap in *out,
// answers its length (18 + the texts + 1); 0 (nothing made) for an empty
// key or name, or when memory ran out.
int32_t nw_EncodeCookieRecord(const char* key, const nwCookieFields* cookie, uint8_t** out);
// Decodes data (copied) into the record's fields; 1 when every field 0-8
// was read, 0 when it stopped early (what was read stays valid); -1 when
// memory ran out or the data is empty.
int32_t nw_DecodeCookieRecord(const uint8_t* data, int32_t length, nwCookieRecord* record);

// RFC 6265 matching. `host` and `domain` lower-case. A host-only cookie
// matches only its host; otherwise the host equals the domain, or ends in
// "." + domain when the host is a name (not an IPv4 or IPv6 literal).
bool nw_CookieDomainMatch(const char* host, const char* domain, bool hostOnly);
// RFC 6265 section 5.1.4.
bool nw_CookiePathMatch(const char* requestPath, const char* cookiePath);
// Splits a match key "host/path" (the path "/" when the key has none).
void nw_SplitCookieKey(const char* key, fwString* host, fwString* path);

